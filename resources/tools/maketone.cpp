// Writes the default alarm and trouble sounds as 16-bit mono PCM wave files:
//   maketone <alarm.wav> <trouble.wav>
// The alarm is a rising and falling two-tone siren, the trouble sound three
// short beeps. Built and run at build time; no sound data is kept in the tree.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr int SampleRate = 22050;
constexpr double Pi = 3.14159265358979323846;

void put16(std::ofstream& out, std::uint16_t v)
{
    const char b[2] = {char(v & 0xff), char(v >> 8)};
    out.write(b, 2);
}

void put32(std::ofstream& out, std::uint32_t v)
{
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
    out.write(b, 4);
}

bool writeWave(const char* path, const std::vector<std::int16_t>& samples)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::uint32_t dataBytes = std::uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, SampleRate);
    put32(out, SampleRate * 2); // bytes per second
    put16(out, 2);              // block align
    put16(out, 16);             // bits per sample
    out.write("data", 4);
    put32(out, dataBytes);
    for (std::int16_t s : samples)
        put16(out, std::uint16_t(s));
    return bool(out);
}

// A tone of `seconds` whose frequency slides from f0 to f1, with short fades
// at both ends so that it starts and stops without a click.
void appendTone(std::vector<std::int16_t>& s, double f0, double f1, double seconds, double level)
{
    const int n = int(seconds * SampleRate);
    const int fade = SampleRate / 200;
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const double f = f0 + (f1 - f0) * double(i) / double(n);
        phase += 2.0 * Pi * f / SampleRate;
        double env = 1.0;
        if (i < fade)
            env = double(i) / fade;
        else if (n - i < fade)
            env = double(n - i) / fade;
        s.push_back(std::int16_t(std::sin(phase) * level * env * 32767.0));
    }
}

void appendSilence(std::vector<std::int16_t>& s, double seconds)
{
    s.insert(s.end(), std::size_t(seconds * SampleRate), 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: maketone <alarm.wav> <trouble.wav>\n");
        return 2;
    }
    std::vector<std::int16_t> alarm;
    for (int k = 0; k < 3; ++k) {
        appendTone(alarm, 700.0, 1300.0, 0.35, 0.7);
        appendTone(alarm, 1300.0, 700.0, 0.35, 0.7);
    }
    std::vector<std::int16_t> trouble;
    for (int k = 0; k < 3; ++k) {
        appendTone(trouble, 880.0, 880.0, 0.15, 0.6);
        appendSilence(trouble, 0.12);
    }
    if (!writeWave(argv[1], alarm) || !writeWave(argv[2], trouble)) {
        std::fprintf(stderr, "maketone: cannot write the wave files\n");
        return 1;
    }
    return 0;
}
