// Holds a thread at a point until the test opens the gate.
#pragma once

#include <condition_variable>
#include <mutex>

namespace testes {

class Porta {
public:
    void Espera() {
        std::unique_lock t(m_);
        cv_.wait(t, [&] { return aberta_; });
    }
    void Abre() {
        std::lock_guard t(m_);
        aberta_ = true;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool aberta_ = false;
};

}  // namespace testes
