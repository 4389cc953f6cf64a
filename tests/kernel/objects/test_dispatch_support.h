// Shared by the dispatch and registration tests: a core interface that records every
// console line with its kind and source object.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "kiv/kernel.h"
#include "objects/app_interfaces.h"

namespace kiv::test {

struct PostedLine {
    object* source;
    long kind;
    std::string text;
};

class PostRecorder : public kiv::CoreInterface {
public:
    void object_poststring(object* source, long kind, long, const char* text) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back({source, kind, text ? text : ""});
    }

    t_kiv_err class_parameter_init(kivclass* c) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        parameter_classes_.push_back(c);
        return 0;
    }

    std::vector<PostedLine> lines() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

    t_kiv_err object_parameter_alloc(object* x) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        parameter_objects_.push_back(x);
        return 0;
    }

    std::vector<kivclass*> parameter_classes() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return parameter_classes_;
    }

    std::vector<object*> parameter_objects() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return parameter_objects_;
    }

    // Whether a line of the kind holds the text (and came from the source, when given).
    bool has(long kind, const std::string& text, const void* source = nullptr) const
    {
        for (const PostedLine& l : lines()) {
            if (l.kind == kind && l.text.find(text) != std::string::npos && (!source || l.source == source))
                return true;
        }
        return false;
    }

    void clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<PostedLine> lines_;
    std::vector<kivclass*> parameter_classes_;
    std::vector<object*> parameter_objects_;
};

// Installs a recorder as the core interface for the duration of each test.
class PostRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { kiv::set_core_interface(&posts); }
    void TearDown() override { kiv::set_core_interface(nullptr); }

    PostRecorder posts;
};

}  // namespace kiv::test
