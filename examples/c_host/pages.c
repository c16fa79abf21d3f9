/* A host of the GIF driver written in C: sets the driver up, reaches every
 * document and page call through the entry table, and prints a file's page
 * count and the size of each page.
 *
 *   cc -std=c99 pages.c $(pkg-config --cflags --libs kavgif) -o pages
 *   ./pages anim.gif
 *
 * The document's tags (the file name, the open flags) are set through the
 * host tag library, as every host of the driver does. */
#include <stdio.h>
#include <string.h>

#include <kavgif/entrytable.h>
#include <kavgif/errors.h>
#include <kavgif/hosttags.h>
#include <kavgif/tags.h>

/* The types of the slots this host calls, as the driver declares them. */
typedef int(KAV_CALL *NewProc)(GifDocument **doc);
typedef int(KAV_CALL *DocProc)(GifDocument *doc);
typedef KavAddrResult(KAV_CALL *DocTagsProc)(GifDocument *doc);
typedef int(KAV_CALL *PageOpenProc)(GifDocument *doc, GifPage **page, int32_t pageNumber, int32_t mode);
typedef int(KAV_CALL *PageProc)(GifPage *page);
typedef KavAddrResult(KAV_CALL *PageTagsProc)(GifPage *page);

static DriverEntryTable table;

/* A document tag set to narrow text, its NUL counted: 0 or a negative code. */
static int SetTextTag(TagList *tags, int number, const char *text) {
    Tag *tag = TagListFind(tags, number);
    uint32_t flags = 0;
    const int count = (int)strlen(text) + 1;
    int rc;
    if (!tag) return KavErrTagMissing;
    rc = TagGetFlags(tag, &flags);
    if (rc == 0) rc = TagSetFlags(tag, flags & ~TagFlagUnicode);
    if (rc == 0) rc = TagSetCount(tag, count);
    if (rc == 0) rc = TagSetValues(tag, 0, TagTypeAscii, count, text);
    return rc;
}

static int32_t PageValue(TagList *tags, int number) {
    int32_t value = 0;
    Tag *tag = TagListFind(tags, number);
    if (!tag || TagGetValue(tag, &value) != 0) return -1;
    return value;
}

/* Prints the pages of the open document: 0, or the driver's code. */
static int PrintPages(GifDocument *doc) {
    const int count = ((DocProc)table.slot[SlotDocPageCount])(doc);
    int k;
    if (count < 0) return count;
    printf("%d page%s\n", count, count == 1 ? "" : "s");
    for (k = 1; k <= count; ++k) {
        GifPage *page = NULL;
        TagList *tags;
        int rc = ((PageOpenProc)table.slot[SlotPageOpen])(doc, &page, k, 0);
        if (rc == -1) rc = ((DocProc)table.slot[SlotError])(doc);
        if (rc != 0) return rc;
        tags = (TagList *)((PageTagsProc)table.slot[SlotPageTags])(page);
        printf("page %d: %d x %d\n", k, (int)PageValue(tags, TagImageWidth), (int)PageValue(tags, TagImageLength));
        ((PageProc)table.slot[SlotPageClose])(page);
    }
    return 0;
}

int main(int argc, char **argv) {
    int version = 0;
    GifDocument *doc = NULL;
    TagList *tags;
    int rc;
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE.gif\n", argv[0]);
        return 2;
    }
    rc = KavIFSetupEx(&version, &table, DriverEntrySlotCount);
    if (rc != 0 || version != KavInterfaceVersion) {
        fprintf(stderr, "the driver's set-up failed (%d, interface %d)\n", rc, version);
        return 1;
    }
    rc = ((NewProc)table.slot[SlotNew])(&doc);
    if (rc != 0) {
        fprintf(stderr, "no document: error %d\n", rc);
        return 1;
    }
    tags = (TagList *)((DocTagsProc)table.slot[SlotDocTags])(doc);
    rc = SetTextTag(tags, TagFileName, argv[1]);
    if (rc == 0) {
        Tag *openFlags = TagListFind(tags, TagOpenFlags);
        rc = openFlags ? TagSetValue(openFlags, 0) : KavErrTagMissing; /* read an existing file */
    }
    if (rc == 0) rc = ((DocProc)table.slot[SlotDocOpen])(doc);
    if (rc == 0) {
        rc = PrintPages(doc);
        ((DocProc)table.slot[SlotDocClose])(doc);
    }
    ((DocProc)table.slot[SlotFree])(doc);
    if (rc != 0) {
        fprintf(stderr, "%s: error %d\n", argv[1], rc);
        return 1;
    }
    return 0;
}
