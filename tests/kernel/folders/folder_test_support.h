// A fixture for the folder queries: the path-cache fixture's private folders and search list,
// and a fake current project whose "getpathlist" answers the folders the test gives it.
#pragma once

#include <vector>

#include "classes/method_call.h"
#include "folders/project_folders.h"
#include "kernel/files/pathcache_test_support.h"
#include "kiv/folders.h"
#include "objects/app_interfaces.h"

namespace kiv::test {

struct FakeProject {
    object ob;
    std::vector<short>* folders;  // null: the project gives no list
};

inline void* fake_project_getpathlist(FakeProject* x)
{
    if (!x->folders)
        return nullptr;
    t_linklist* list = linklist_new();
    linklist_flags(list, 0x2);
    for (short f : *x->folders)
        linklist_append(list, reinterpret_cast<void*>(static_cast<t_atom_long>(f)));
    return list;
}

class ProjectCore : public kiv::CoreInterface {
public:
    object* project = nullptr;
    void object_poststring(object*, long, long, const char*) override {}
    t_kiv_err event_getproject(object** out) override
    {
        *out = project;
        return 0;
    }
};

class FolderFixture : public CacheFixture {
protected:
    void SetUp() override
    {
        CacheFixture::SetUp();
        previous_core_ = kiv::core_interface();
    }
    void TearDown() override
    {
        kiv::set_core_interface(previous_core_);
        if (project_)
            object_free(project_);
        kiv::folders::set_project_hooks(nullptr);
        CacheFixture::TearDown();
    }
    // Makes a project of the folders current (null: a project that gives no list).
    void project(std::vector<short>* folders)
    {
        static kivclass* const c = [] {
            kivclass* made = class_new("folders_fake_project", nullptr, nullptr, sizeof(FakeProject), nullptr, 0);
            class_addmethod(made, kiv::objects::as_method(&fake_project_getpathlist), "getpathlist", atomtype_cant, 0);
            class_register(gensym("nobox"), made);
            return made;
        }();
        if (!project_)
            project_ = static_cast<FakeProject*>(object_alloc(c));
        project_->folders = folders;
        core_.project = &project_->ob;
        kiv::set_core_interface(&core_);
    }

private:
    ProjectCore core_;
    FakeProject* project_ = nullptr;
    kiv::CoreInterface* previous_core_ = nullptr;
};

}  // namespace kiv::test
