#pragma once

#include "foundation/store/box_store.h"
#include "utilities/protector.h"

#include "support/temp_app_dir.h"

#include <gtest/gtest.h>

#include <QFile>

#include <memory>

namespace zarv::test {

inline QByteArray readFileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

/// Texts stored as UTF-8. The decoder refuses stored bytes that start with '!', which lets
/// a test plant an entry that a sound file holds but the codec cannot read.
inline BoxCodec<QString> textCodec(QString id = QStringLiteral("text"))
{
    return {std::move(id),
            [](const BoxKey&, const QByteArray& bytes) -> StoreResult<QString> {
                if (bytes.startsWith('!'))
                    return failure(StoreError::undecodable(QStringLiteral("not a text value")));
                return QString::fromUtf8(bytes);
            },
            [](const QString& value) -> StoreResult<QByteArray> {
                if (value == QStringLiteral("unencodable"))
                    return failure(StoreError::unencodable(QStringLiteral("refused by the test codec")));
                return value.toUtf8();
            }};
}

/// A store in a temporary application-support folder, with the platform protector keeping
/// its key in the temporary key folder beside it (both set up by TempAppDir).
class StoreTest : public ::testing::Test {
protected:
    StoreTest() { m_store = makeStore(); }

    /// The key folder that TempAppDir set up, inside its temporary folder.
    QString keyDir() const { return protectorKeyDir(); }
    std::unique_ptr<BoxStore> makeStore() const
    {
        return std::make_unique<BoxStore>(m_dir.applicationSupport(),
                                          std::shared_ptr<Protector>(createPlatformProtector(keyDir())));
    }
    BoxStore& store() { return *m_store; }

    std::shared_ptr<RawBox> openRaw(const QString& name)
    {
        auto opened = m_store->open(name, rawCodec());
        EXPECT_TRUE(opened.ok()) << opened.error().message.toStdString();
        return opened.ok() ? opened.value() : nullptr;
    }
    std::shared_ptr<Box<QString>> openText(const QString& name)
    {
        auto opened = m_store->open(name, textCodec());
        EXPECT_TRUE(opened.ok()) << opened.error().message.toStdString();
        return opened.ok() ? opened.value() : nullptr;
    }
    /// The bytes of the box's database file and of its write-ahead log.
    QByteArray bytesOnDisk(const QString& name) const
    {
        const QStringList paths = m_store->filePaths(name);
        return readFileBytes(paths.at(0)) + readFileBytes(paths.at(1));
    }

    TempAppDir m_dir;
    std::unique_ptr<BoxStore> m_store;
};

} // namespace zarv::test
