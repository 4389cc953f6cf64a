// A tiny HTTP server on 127.0.0.1 for the request tests: it records each request it reads and
// answers by path from a table of canned responses; it stops by itself when destroyed.
#pragma once

#include <poll.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "objects/loopback_support.h"

namespace kiv::test {

class TinyHttpServer {
public:
    struct Answer {
        std::string status_line = "200 OK";
        std::string headers{};  // extra header lines, each ending in "\r\n"
        std::string body{};
        int delay_ms = 0;
        std::string raw{};  // when set, the whole response as sent, in place of the above
        int hold_ms = 0;  // how long the connection stays open after the response
    };

    TinyHttpServer() : fd_(listen_loopback(0, &port_)), thread_([this] { serve(); }) {}
    ~TinyHttpServer()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    TinyHttpServer(const TinyHttpServer&) = delete;
    TinyHttpServer& operator=(const TinyHttpServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    void answer(const std::string& path, Answer a)
    {
        std::lock_guard<std::mutex> hold(lock_);
        answers_[path] = std::move(a);
    }
    // The requests read so far, each as its full text (request line, headers, body).
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }

private:
    void serve()
    {
        // Bounded: at most 200 connections and 30 s.
        for (int served = 0, waited = 0; !stop_ && served < 200 && waited < 30000;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                waited += 50;
                continue;
            }
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                continue;
            ++served;
            handle(c);
            ::close(c);
        }
    }
    void handle(int c)
    {
        std::string in;
        char buf[4096];
        size_t need = std::string::npos;
        while (need == std::string::npos || in.size() < need) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 2000) <= 0)
                break;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            in.append(buf, static_cast<size_t>(n));
            const size_t end = in.find("\r\n\r\n");
            if (end != std::string::npos && need == std::string::npos) {
                size_t length = 0;
                const std::string head = lower(in.substr(0, end));
                if (const size_t k = head.find("content-length:"); k != std::string::npos)
                    length = std::stoul(head.substr(k + 15));
                need = end + 4 + length;
            }
        }
        Answer a;
        {
            std::lock_guard<std::mutex> hold(lock_);
            requests_.push_back(in);
            const std::string path = in.substr(in.find(' ') + 1, in.find_first_of(" ?", in.find(' ') + 1) - in.find(' ') - 1);
            if (auto it = answers_.find(path); it != answers_.end())
                a = it->second;
        }
        if (a.delay_ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(a.delay_ms));
        const std::string out = !a.raw.empty() ? a.raw
                                               : "HTTP/1.1 " + a.status_line + "\r\nContent-Length: " +
                                                     std::to_string(a.body.size()) + "\r\nConnection: close\r\n" +
                                                     a.headers + "\r\n" + a.body;
        ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
        // Until the peer closes or the time is up.
        for (int held = 0; held < a.hold_ms && !stop_; held += 50) {
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0)
                break;
        }
    }
    static std::string lower(std::string s)
    {
        for (char& ch : s)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    }

    int port_ = 0;  // before fd_: the listening socket's set-up writes it
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::map<std::string, Answer> answers_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace kiv::test
