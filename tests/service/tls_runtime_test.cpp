/*
 * Checks that a resource is written to a file byte for byte, even when its name and type are given
 * in another letter case. A missing resource or an unwritable path must fail without leaving a
 * file. TlsRuntimeFiles must delete only the files its own successful writes produced. Each test
 * runs with a fresh temporary directory as the working directory, so relative names land there.
 */
#include "tls_runtime.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray testImage() {
    QFile file(QStringLiteral(":/resources/RCTEST/TESTIMAGE.BIN"));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// SetUp makes the temporary directory current. TearDown restores the directory saved when the
// fixture was built, so relative paths in one test never touch another test's files.
class TlsRuntimeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    void SetUp() override { QDir::setCurrent(dir.path()); }
    void TearDown() override { QDir::setCurrent(previous); }
};

TEST_F(TlsRuntimeTest, WritesTheResourceByteForByteOverAnyOldFile) {
    ASSERT_GT(testImage().size(), 4000);
    // The old file is first filled with 100000 bytes. The output must then equal the image
    // exactly, so any old bytes left behind fail the comparison.
    QFile old(QStringLiteral("out.bin"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();
    EXPECT_TRUE(ExtractResourceToFile(QStringLiteral("testImage.bin"), QStringLiteral("rctest"),
                                      QStringLiteral("out.bin")));
    EXPECT_EQ(contents(QStringLiteral("out.bin")), testImage());
}

TEST_F(TlsRuntimeTest, FailsQuietlyWithoutResourceOrWritableDirectory) {
    EXPECT_FALSE(ExtractResourceToFile(QStringLiteral("sslDll1"), QStringLiteral("RCDATA1"),
                                       QStringLiteral("libeay32.dll")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("libeay32.dll")));
    EXPECT_FALSE(ExtractResourceToFile(QStringLiteral("testImage.bin"), QStringLiteral("RCTEST"),
                                       QStringLiteral("no/such/dir/out.bin")));
}

TEST_F(TlsRuntimeTest, CloseDeletesOnlyWhatThisRunWrote) {
    // This build carries no runtime images: nothing is written, and a file of that name
    // that someone else put there survives the close.
    QFile users(QStringLiteral("libeay32.dll"));
    ASSERT_TRUE(users.open(QIODevice::WriteOnly));
    users.write("the user's own");
    users.close();
    TlsRuntimeFiles files;
    files.writeAll();
    files.deleteWritten();
    EXPECT_EQ(contents(QStringLiteral("libeay32.dll")), QByteArray("the user's own"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("ssleay32.dll")));
}

// The write of b.dll fails because its resource is missing, and the file of that name made
// afterwards must survive. a.dll must still be removed from the first directory, although the
// working directory has changed by the time deleteWritten runs.
TEST_F(TlsRuntimeTest, CloseDeletesWhatThisRunWroteWhereverTheWorkingDirectoryIsNow) {
    TlsRuntimeFiles files;
    files.write(QStringLiteral("TESTIMAGE.BIN"), QStringLiteral("RCTEST"), QStringLiteral("a.dll"));
    files.write(QStringLiteral("missing"), QStringLiteral("RCTEST"), QStringLiteral("b.dll"));
    QFile other(QStringLiteral("b.dll"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    ASSERT_TRUE(QFile::exists(QStringLiteral("a.dll")));
    QTemporaryDir elsewhere;
    QDir::setCurrent(elsewhere.path());
    files.deleteWritten();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.dll"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("b.dll"))));
}

} // namespace
