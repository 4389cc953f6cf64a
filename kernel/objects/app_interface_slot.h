// One kernel pointer of the kernel-to-application interfaces: it holds the installed
// implementation, or an instance answering with the interface's own bodies while none is.
#pragma once

#include <atomic>

namespace kiv {

template <typename Interface>
class InterfaceSlot {
public:
    Interface* get() const { return installed_.load(std::memory_order_acquire); }
    // True while an implementation is installed.
    bool installed() const { return get() != &kernel_; }
    // The last call wins; null brings back the kernel's own answers.
    void set(Interface* implementation)
    {
        installed_.store(implementation ? implementation : &kernel_, std::memory_order_release);
    }

private:
    struct KernelAnswers final : Interface {};
    KernelAnswers kernel_{};
    std::atomic<Interface*> installed_{&kernel_};
};

}  // namespace kiv
