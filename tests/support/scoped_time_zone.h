#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace zarv::test {

/// The time zone of the process (TZ) for the lifetime of this object; `set` changes it again.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) : m_previous(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        set(zone);
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

    void set(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_had;
};

} // namespace zarv::test
