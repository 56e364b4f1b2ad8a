#pragma once

#include "engine/win32_engine.h"

/// Registers the host's native plugins with the engine, in their fixed order.
void RegisterAllPlugins(zarv::engine::Engine& engine);
