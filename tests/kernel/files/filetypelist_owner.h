// A file type list freed with its owner.
#pragma once

#include <memory>

#include "kiv/filetypelist.h"
#include "kiv/sysmem.h"

namespace kiv::test {

struct ListDeleter {
    void operator()(t_filetypelist* list) const { sysmem_freeptr(list); }
};
using List = std::unique_ptr<t_filetypelist, ListDeleter>;

}  // namespace kiv::test
