// The version record inside the executable on platforms without Windows resources: a section
// of its own that tools read from the file (readelf -p .quervo_version quervo).
#include "version.h"

#if defined(__GNUC__) && !defined(_WIN32)
extern "C" __attribute__((used, section(".quervo_version"))) const char QuervoVersionRecord[] =
    "FileVersion=" QUERVO_VERSION "\n"
    "ProductVersion=" QUERVO_VERSION "\n"
    "FileDescription=" QUERVO_DESCRIPTION "\n"
    "Comments=" QUERVO_DESCRIPTION "\n"
    "CompanyName=" QUERVO_COMPANY "\n"
    "LegalCopyright=" QUERVO_COPYRIGHT "\n"
    "LegalTrademarks=" QUERVO_TRADEMARKS "\n";
#endif
