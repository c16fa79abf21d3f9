// Whole documents on "mem:" names: what the driver writes there is what it
// writes to a local file, byte for byte, and it reads back page by page.
#include <gtest/gtest.h>

#include "abi/errors.h"
#include "fileio/fileobject.h"
#include "fileio/localfile.h"
#include "memio/vedorod_ext.h"
#include "support/gifbuilder.h"
#include "support/namedgif.h"
#include "support/tempdir.h"

namespace {

std::vector<uint8_t> Held(const char16_t *name) {
    const int32_t size = VedorodGet(name, nullptr, 0);
    if (size < 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    VedorodGet(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

const std::vector<PageData> Pages = {
    ImagePage(8, 30, 3, 3, ExactPalette(256), PatternBytes(1000, 1)),
    ImagePage(1, 12, 4, 1, {}, PatternBytes(10, 2)),
    ImagePage(4, 50, 2, 3, ExactPalette(16, 11), PatternBytes(300, 3)),
    ImagePage(2, 7, 7, 3, ExactPalette(4, 5), PatternBytes(255, 4)),  // exactly one full sub-block
};

TEST(MemDocument, WrittenLikeALocalFileAndReadBackPageByPage) {
    const int32_t openAtStart = VedorodOpenCount();
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    const char16_t *mem = u"mem:a.gif";
    ASSERT_EQ(WriteGifDocument(dir.File(u"a.gif"), Pages), 0);
    ASSERT_EQ(WriteGifDocument(mem, Pages), 0);
    const std::vector<uint8_t> local = dir.Read(u"a.gif");
    ASSERT_GT(local.size(), 13u);
    EXPECT_EQ(local.back(), 0x3B);
    EXPECT_EQ(Held(mem), local);

    std::vector<PageData> back;
    ASSERT_EQ(ReadGifDocument(mem, back), 0);
    ASSERT_EQ(back.size(), Pages.size());
    for (size_t k = 0; k < Pages.size(); ++k) EXPECT_EQ(back[k], Pages[k]) << "page " << k + 1;
    // Reading changed nothing.
    EXPECT_EQ(Held(mem), local);

    // Written again over what is there, the object is replaced, not appended to.
    ASSERT_EQ(WriteGifDocument(mem, {Pages[1]}), 0);
    ASSERT_EQ(ReadGifDocument(mem, back), 0);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0], Pages[1]);
    EXPECT_EQ(VedorodOpenCount(), openAtStart);
    EXPECT_EQ(FileRemoveW(mem, 0), 0);
}

TEST(MemDocument, BytesPutByTheHostOpenAsADocument) {
    const int32_t openAtStart = VedorodOpenCount();
    TempDir dir;
    ASSERT_TRUE(dir.Ok());
    ASSERT_EQ(WriteGifDocument(dir.File(u"b.gif"), Pages), 0);
    const std::vector<uint8_t> local = dir.Read(u"b.gif");
    const char16_t *mem = u"mem:put/b.gif";
    ASSERT_EQ(VedorodPut(mem, local.data(), static_cast<uint32_t>(local.size())), 0);
    std::vector<PageData> back;
    ASSERT_EQ(ReadGifDocument(mem, back), 0);
    EXPECT_EQ(back, Pages);
    // A "mem:" name the library does not hold is not looked for as a file.
    EXPECT_LT(ReadGifDocument(u"mem:put/none.gif", back), 0);
    EXPECT_EQ(VedorodGet(u"mem:put/none.gif", nullptr, 0), KavErrNotFound);
    EXPECT_EQ(VedorodOpenCount(), openAtStart);
    EXPECT_EQ(FileRemoveW(mem, 0), 0);
}

}  // namespace
