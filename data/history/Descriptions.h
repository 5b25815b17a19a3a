#pragma once
// Lookups a writer makes per row, asked once per distinct key: the event
// code's description and the zone's name come from the facade, whose
// lookups query the station and show an error box when they fail, so a
// million-row backup asks the station once per code and a code without a
// description brings one box, not one per row.
#include <QHash>
#include <QString>
#include <functional>

namespace tarn::history {

using DescribeCode = std::function<QString(const QString& code)>;
using NameZone = std::function<QString(int zone)>;

template <typename Key>
class CachedLookup {
public:
    explicit CachedLookup(std::function<QString(const Key&)> lookup) : m_lookup(std::move(lookup)) {}
    const QString& operator()(const Key& key)
    {
        auto it = m_cache.constFind(key);
        if (it == m_cache.cend())
            it = m_cache.insert(key, m_lookup ? m_lookup(key) : QString());
        return it.value();
    }

private:
    std::function<QString(const Key&)> m_lookup;
    QHash<Key, QString> m_cache;
};

} // namespace tarn::history
