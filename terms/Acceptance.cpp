/*
 * Stores the decision as 1 or 0 and reports success.
 */
#include "terms/Acceptance.h"

#include "common/VolatileKey.h"

bool WriteAcceptance(bool accepted)
{
    return SetDwordInVolatileKey(kEngineUiKeyPath, kAcceptValueName, accepted ? 1 : 0) == ERROR_SUCCESS;
}
