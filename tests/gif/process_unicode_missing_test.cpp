// A host without KavtTagUnicodeGetCount. The look-up is once per process,
// so this runs in a process of its own, whose first look-up is made in a
// module that is not loaded: the export counts as missing from then on.
#include <gtest/gtest.h>

#include "abi/entrytable.h"
#include "abi/errors.h"
#include "gif/openparams.h"
#include "support/docfixture.h"
#include "support/gifbuilder.h"
#include "tags/vudorede_ext.h"

namespace {

TEST(UnicodeCountMissing, UnicodeNamesFailAndTheLookUpIsNeverRepeated) {
    ASSERT_EQ(HostUnicodeCountExport("kavgif-absent-host.dll"), nullptr);
    // The real host module is loaded, but the first outcome stands.
    EXPECT_EQ(HostUnicodeCountExport(HostTagModuleName), nullptr);

    RecordedDocument d;
    GifBuilder g;
    g.Header("GIF87a", 1, 1, 0).SimpleImage(1, 1, {1}).Trailer();
    d.io.files["a.gif"] = g.Get();
    d.SetWideName(u"a.gif");
    KavtClearFailures();
    EXPECT_EQ(KavGifDocOpen(d.doc), KavErrNotAvailable);
    EXPECT_EQ(KavGifError(d.doc), KavErrNotAvailable);
    EXPECT_TRUE(d.io.calls.empty());
    EXPECT_EQ(KavtCallCount("KavtTagUnicodeGetCount"), 0);

    // Narrow names need no look-up.
    d.SetName("a.gif");
    EXPECT_EQ(KavGifDocOpen(d.doc), 0);
    EXPECT_EQ(KavGifDocPageCount(d.doc), 1);
}

}  // namespace
