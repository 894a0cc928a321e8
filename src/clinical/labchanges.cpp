/*
 * Relays a writer's announcement through one shared object to connected listeners.
 */
#include "clinical/labchanges.h"

TLabChanges &TLabChanges::Instance()
{
    static TLabChanges changes;
    return changes;
}

void TLabChanges::Announce()
{
    emit Instance().LabsWritten();
}
