#include "kit/navigation/feature_registry.h"

#include "foundation/log/log_service.h"

#include <map>
#include <string>

namespace zarv::FeatureRegistry {

namespace {

struct Registry {
    std::map<std::string, Registration> registrations;
    bool ran = false;
};

// Built on first use: features add themselves while the program loads, in no set order.
Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

bool add(const char* name, Registration registration)
{
    registry().registrations[name] = registration;
    return true;
}

void registerAll(ProviderScope& session)
{
    Registry& all = registry();
    if (all.ran)
        return;
    all.ran = true;
    for (const auto& [name, registration] : all.registrations) {
        logInfo(QStringLiteral("[Features] registering %1").arg(QString::fromStdString(name)));
        registration(session);
    }
}

} // namespace zarv::FeatureRegistry
