/*
 * Reads the document's current table, saves it for forwarding and sets the new one in its place.
 */
#include "io/tablefront.h"

#include "abi/errors.h"
#include "abi/iotable.h"
#include "loader/entrytypes.h"

int InstallTableInFront(const LoadedDriver &driver, GifDocument *doc, const IoFunctionTable &table,
                        IoFunctionTable &behind) {
    IoFunctionTable current;
    int rc = driver.Entry<GetIoProc>(SlotGetIOFnsW)(doc, &current);
    if (rc < 0) return rc;
    // The open pointer serves as the table's identity: an equal one means this table is already in
    // front.
    if (current.open != table.open) behind = current;
    if (!IoTableIsWide(behind)) return KavErrNotAvailable;
    rc = driver.Entry<SetIoProc>(SlotSetIOFnsW)(doc, &table);
    return rc < 0 ? rc : 0;
}
