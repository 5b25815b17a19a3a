/*
 * Ties the numbers behind the windows' Help buttons to places in the help book. One constant list
 * holds the entries, and a lookup by number walks it and hands back a pointer into the list
 * itself. Several numbers may share a page and differ only in anchor, as 1042 and 1044 do on
 * reports.html.
 */
#include "help/HelpTopics.h"

namespace tarn::help {

const QList<Topic>& topics()
{
    // Built on the first call and kept until the program ends, so the pointers findTopic returns
    // stay valid and must not be deleted.
    static const QList<Topic> table{
        {1001, QStringLiteral("console-control.html"), QStringLiteral("topic-1001"), QStringLiteral("Console Control")},
        {1009, QStringLiteral("event-masking.html"), QStringLiteral("topic-1009"), QStringLiteral("Event Masking")},
        {1010, QStringLiteral("event-sounds.html"), QStringLiteral("topic-1010"), QStringLiteral("Event Sound Setup")},
        {1019, QStringLiteral("live-printing.html"), QStringLiteral("topic-1019"), QStringLiteral("Live Print Setup")},
        {1040, QStringLiteral("review-events.html"), QStringLiteral("topic-1040"), QStringLiteral("Review Events")},
        {1042, QStringLiteral("reports.html"), QStringLiteral("topic-1042"), QStringLiteral("Creating a Report")},
        {1044, QStringLiteral("reports.html"), QStringLiteral("topic-1044"), QStringLiteral("The Report Window")},
        {1048, QStringLiteral("zone-configuration.html"), QStringLiteral("topic-1048"), QStringLiteral("Zone Configuration")},
        {1049, QStringLiteral("zone-control.html"), QStringLiteral("topic-1049"), QStringLiteral("Zone Control")},
        {1050, QStringLiteral("backup.html"), QStringLiteral("topic-1050"), QStringLiteral("Event Data Backup")},
        {1060, QStringLiteral("update.html"), QStringLiteral("topic-1060"), QStringLiteral("Checking for Updates")},
        {1061, QStringLiteral("update.html"), QStringLiteral("topic-1061"), QStringLiteral("About Tarnwick")},
        {2001, QStringLiteral("profiles.html"), QStringLiteral("topic-2001"), QStringLiteral("Manage Profiles")},
        {2002, QStringLiteral("network-settings.html"), QStringLiteral("topic-2002"), QStringLiteral("Network Settings")},
    };
    return table;
}

const Topic* findTopic(int number)
{
    // Taken by reference: with a copy, &t would point at a dead loop variable. The first match
    // wins, so a number should stand in the table once.
    for (const Topic& t : topics())
        if (t.number == number)
            return &t;
    return nullptr;
}

} // namespace tarn::help
