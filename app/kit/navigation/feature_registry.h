#pragma once

namespace zarv {

class ProviderScope;

/// Where the features of the build put their one registration, so that nothing below them
/// needs to know they exist: a feature's `<f>_feature.cpp` adds its `register<F>()` with
/// ZARV_FEATURE, and the start-up runs them all once the service locator is filled. A
/// registration installs the feature's services, screens and the hooks it fills; it must
/// not depend on another feature's having run first.
namespace FeatureRegistry {

using Registration = void (*)(ProviderScope& session);

/// Adds `registration` under `name`; called while the program loads (ZARV_FEATURE). Always
/// true, so that it can initialise a constant.
bool add(const char* name, Registration registration);

/// Runs every registration once, in the order of their names, with the session's scope (it
/// lives as long as the process). A second call runs nothing.
void registerAll(ProviderScope& session);

} // namespace FeatureRegistry

} // namespace zarv

/// Adds a feature's registration function to the FeatureRegistry; once, in the feature's
/// `<f>_feature.cpp`, at namespace scope.
#define ZARV_FEATURE(name, registration)                                                                  \
    namespace {                                                                                           \
    [[maybe_unused]] const bool zarvFeatureAdded_##name = ::zarv::FeatureRegistry::add(#name, registration); \
    }
