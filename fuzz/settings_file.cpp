// The settings file as a user, Linkmender or an administrator may have left
// it: any bytes. Reading never fails, and a file the store wrote reads back
// so that it is written the same again.
#include "fuzz/FuzzSupport.h"
#include "platform/SettingsStore.h"

#include <cstdio>

using tarn::SettingsStore;

namespace {

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "settings file: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tarn::fuzz::startQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content = tarn::fuzz::bytes(data, size);
    SettingsStore::ParseNotes notes;
    const auto sections = SettingsStore::parse(content, &notes);
    // A file the store has written once is written again byte for byte.
    const QByteArray written = SettingsStore::serialise(sections);
    if (SettingsStore::serialise(SettingsStore::parse(written)) != written)
        broken("writing a file read back changes it");

    // The same file through the store, as the program reads it.
    const QString file = tarn::fuzz::scratch() + QStringLiteral("/settings.ini");
    tarn::fuzz::writeFile(file, content);
    const SettingsStore store(file);
    int reads = 0; // each read parses the whole file again: a few are enough
    for (const auto& section : sections) {
        if (++reads > 16)
            break;
        const auto entries = store.list(section.name);
        if (!section.entries.isEmpty() && !entries)
            broken("a section with keys lists nothing");
        for (const auto& entry : section.entries) {
            if (++reads > 16)
                break;
            const QString& key = entry.first;
            const QString& value = entry.second;
            store.read(section.name, key);
            tarn::fuzz::tolerate([&] { store.readBool(section.name, key, false); });
            tarn::fuzz::tolerate([&] { store.readNumber(section.name, key, 0); });
            tarn::fuzz::tolerate([&] { tarn::textToWhole(value, -2147483648LL, 2147483647LL); });
        }
    }

    // Any text is written so that it reads back unchanged, as a name or a value.
    const QString text = QString::fromUtf8(content);
    if (SettingsStore::unescape(SettingsStore::escape(text, true)) != text
        || SettingsStore::unescape(SettingsStore::escape(text, false)) != text)
        broken("escaping does not round-trip");
    return 0;
}
