// Where the file that provides a class name is: the name table's file for the name, found on
// the search path among class files, patchers and other loadable documents; only a class
// file (an external) answers.
#include <cstring>
#include <iterator>

#include "classes/class_register.h"
#include "kiv/locatefile.h"
#include "kiv/nametab.h"

namespace kiv::objects {

long class_file_lookup(symbol* classname, char* filename, short* path)
{
    static const t_fourcc kTypes[] = {
        0x694C6158,  // 'iLaX' external
        0x4A534F4E,  // 'JSON'
        0x6B697662,  // 'kivb'
        0x54455854,  // 'TEXT'
        0x576F6D58,  // 'WomX'
        0x6D50726A,  // 'mPrj'
        0x6D5A6970,  // 'mZip'
        0x6D4C736E,  // 'mLsn'
        0x6D50616B,  // 'mPak'
    };
    if (!classname || !filename || !path)
        return -1;
    nametab_filename(filename, classname);
    // The table's file name is no path either: a ";kiv objectfile" line must not name code
    // outside the search path.
    if (std::strpbrk(filename, "/:\\"))
        return -1;
    t_fourcc type = 0;
    if (locatefile_extended(filename, path, &type, kTypes, static_cast<short>(std::size(kTypes))) != 0)
        return -1;
    return type == kTypes[0] ? 0 : -1;
}

}  // namespace kiv::objects
