/*
 * Judges a path by stat alone, without opening it.
 */
#include "common/resource_files.h"

#include <sys/stat.h>

#include "common/quote.h"
#include "common/report.h"

int resource_file_usable(const char *path)
{
    struct stat st;
    // Any stat failure passes, not just a missing file; links are followed.
    if (!path || stat(path, &st) != 0 || S_ISREG(st.st_mode))
        return 1;
    report("resource file %s is not a regular file; skipped\n", quote_text(path).c_str());
    return 0;
}
