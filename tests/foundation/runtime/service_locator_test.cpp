/*
 * Checks a locator that holds one shared instance per type. Asking with get throws for an unknown
 * type, find gives null, and require gives null and writes a log line. The last test reads the log
 * file back to see that line.
 */
#include "foundation/runtime/service_locator.h"

#include "foundation/log/log_writer.h"

#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace zarv;

namespace {
struct Alpha {
    int value = 1;
};
struct Beta {};
} // namespace

TEST(ServiceLocator, OneInstancePerTypeAndUnknownTypesAreAnError)
{
    ServiceLocator locator;
    EXPECT_THROW(locator.get<Alpha>(), ServiceNotRegistered);
    EXPECT_EQ(locator.find<Alpha>(), nullptr);

    auto alpha = std::make_shared<Alpha>();
    // Registration returns a reference to the registered object itself, so the 7 written through
    // it shows up in alpha.
    locator.registerSingleton<Alpha>(alpha).value = 7;
    EXPECT_EQ(&locator.get<Alpha>(), alpha.get());
    EXPECT_EQ(alpha->value, 7);
    EXPECT_FALSE(locator.isRegistered<Beta>());

    // Removing and registering the same object again yields the very same instance.
    auto removed = locator.unregister<Alpha>();
    EXPECT_FALSE(locator.isRegistered<Alpha>());
    locator.registerSingleton<Alpha>(removed);
    EXPECT_EQ(&locator.get<Alpha>(), alpha.get());
}

TEST(ServiceLocator, RequireTakesTheGivenElseTheRegisteredAndReportsNeitherWithoutThrowing)
{
    test::TempAppDir dir;
    // Draining first writes out the pending log lines, without which the file could be read too
    // early. A file that cannot be opened reads as empty text.
    const auto logText = [&dir] {
        LogWriter::instance().drain();
        QFile file(dir.file(QStringLiteral("zarvpos_log.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    ServiceLocator locator;
    const auto given = std::make_shared<Alpha>();
    const auto registered = std::make_shared<Alpha>();

    std::shared_ptr<Alpha> none;
    EXPECT_NO_THROW(none = locator.require<Alpha>());
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(logText().contains(QStringLiteral("service not registered: ")));
    // Nothing is registered yet, so a given instance is enough by itself.
    EXPECT_EQ(locator.require(given), given);

    locator.registerSingleton<Alpha>(registered);
    EXPECT_EQ(locator.require<Alpha>(), registered);
    EXPECT_EQ(locator.require(given), given) << "what the caller gives wins";
}
