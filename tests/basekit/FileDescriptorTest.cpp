#include "basekit/FileDescriptor.h"

#include "FolderTest.h"

#include "basekit/FileError.h"

#include <fcntl.h>

using basekit::FileDescriptor;
using basekit::FileError;

using FileDescriptorTest = FolderTest;

TEST_F(FileDescriptorTest, CreatesWholeFilesAndLeavesOthersAlone) {
    const int exclusive = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    FileDescriptor::createFile(path("new"), exclusive, 0600, "whole");
    EXPECT_EQ(read("new"), "whole");
    EXPECT_EQ(QFileInfo(path("new")).permissions() & QFile::ReadOther, 0);

    // A file that is already there is neither written nor removed.
    try {
        FileDescriptor::createFile(path("new"), exclusive, 0600, "other");
        ADD_FAILURE() << "an existing file was opened exclusively";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
        EXPECT_EQ(error.path(), path("new"));
    }
    EXPECT_EQ(read("new"), "whole");
    EXPECT_THROW(FileDescriptor::createFile(path("missing/new"), exclusive, 0600, "x"), FileError);
}

TEST_F(FileDescriptorTest, AFailedWriteThrowsWithItsCause) {
    // /dev/full takes no byte: every write fails with "no space left".
    FileDescriptor full(QStringLiteral("/dev/full"), O_WRONLY | O_CLOEXEC);
    try {
        full.writeAll("x");
        ADD_FAILURE() << "a write to /dev/full succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), std::errc::no_space_on_device);
    }
    full.close();
    EXPECT_EQ(full.descriptor(), -1);
    full.close(); // closing twice does nothing
}
