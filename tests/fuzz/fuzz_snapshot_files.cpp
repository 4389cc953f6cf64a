// Fuzzes the snapshot file reader: the input is the text of a ".kivsnap" file. Every input must
// be read or refused cleanly; a snapshot that reads must answer its questions, build a writer,
// and build a dictionary that reads again. The file database's metadata of the text is built too.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "database/kivdb_snapshot_meta.h"
#include "fuzz_support.h"
#include "kiv/fileref.h"
#include "kiv/path.h"
#include "kiv/snapshots.h"
#include "kiv/symbol.h"

namespace {

const std::string& folder()
{
    static const std::string f = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzzsnapXXXXXX";
        if (!mkdtemp(templ.data()))
            std::abort();
        return templ;
    }();
    return f;
}

void questions(t_snapshotreader* r)
{
    symbol* types[] = {gensym("patcher"), gensym("list")};
    snapshotreader_fitstype(r, 1, types, 1);
    snapshotreader_fitstype(r, 0, nullptr, 1);
    snapshotreader_fitstype(r, 2, types, 0);
    t_dictionary* d = nullptr;
    if (snapshotreader_getpayload(r, &d) == 0 && d)
        object_free(d);
    if (snapshotreader_getlist(r, &d) == 0 && d)
        object_free(d);
    snapshotreader_getfileid(r);
    t_dictionary* whole = snapshotreader_getsnapshot(r);
    if (!whole)
        return;
    snapshot_fileexists(whole);
    if (t_snapshotwriter* w = snapshotwriter_fromsnapshot(whole)) {
        t_dictionary* built = nullptr;
        snapshotwriter_buildtodictionary(w, &built);
        if (built) {
            if (t_snapshotreader* again = snapshotreader_from_dictionary(built))
                object_free(again);
            object_free(built);
        }
        object_free(w);
    }
    object_free(whole);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kiv::fuzz::start_quiet();
    kiv::fuzz::start_dictionaries();
    const std::string file = folder() + "/input.kivsnap";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    short path = 0;
    char name[MAX_FILENAME_CHARS] = "";
    if (path_frompathname(file.c_str(), &path, name) == 0)
        if (t_snapshotreader* r = snapshotreader_from_filename(name, path)) {
            questions(r);
            object_free(r);
        }
    kiv::app::kivdb_snapshot_meta(std::string(reinterpret_cast<const char*>(data), size), name, path);
    return 0;
}
