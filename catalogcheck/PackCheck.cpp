#include "catalogcheck/PackCheck.h"

PackVerdict CheckPack(const CheckTarget&, const CheckOptions&, const std::wstring&, Logger&)
{
    return {};
}
