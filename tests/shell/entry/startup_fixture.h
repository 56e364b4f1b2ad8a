#pragma once

// A process start in temporary folders with the shipped assets: the locator, the record
// store and the process registry of record adapters start empty and are emptied again.

#include "backend/network/network_reports.h"
#include "foundation/runtime/service_locator.h"
#include "foundation/store/adapter_registry.h"
#include "foundation/store/hive_manager.h"
#include "shell/entry/unified_service_locator.h"
#include "utilities/app_paths.h"

#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

namespace zarv::test {

class StartupFixture : public ::testing::Test {
protected:
    StartupFixture()
    {
        AppPaths::setAssetDir(QStringLiteral(ZARV_SOURCE_ASSET_DIR));
        NetworkReports::setInstance(&network);
    }
    ~StartupFixture() override
    {
        getIt.resetForTests();
        UnifiedServiceLocator::resetForTests();
        for (const HiveManager::AdapterRow& row : HiveManager::adapterRows())
            AdapterRegistry::global().unregisterAdapter(row.typeId);
        HiveManager::setStore(nullptr);
        NetworkReports::setInstance(nullptr);
        AppPaths::setAssetDir(QString());
    }

    TempAppDir m_dir;
    FixedNetworkReports network{{ConnectionKind::ethernet}};
};

} // namespace zarv::test
