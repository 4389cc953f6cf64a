// The file types a dependency list gives its records and writes into collectives.
#pragma once

#include "files/fileref_internal.h"
#include "kiv/types.h"

namespace kiv::app::deps {

using kiv::files::fourcc;

constexpr t_fourcc kFolder = fourcc("fold");
constexpr t_fourcc kPackage = fourcc("pkg@");
constexpr t_fourcc kExternal = fourcc("iLaX");
constexpr t_fourcc kJson = fourcc("JSON");
constexpr t_fourcc kText = fourcc("TEXT");
constexpr t_fourcc kBinaryPatcher = fourcc("kivb");
constexpr t_fourcc kApplication = fourcc("APPL");
constexpr t_fourcc kFiller = fourcc("bJAM");

}  // namespace kiv::app::deps
