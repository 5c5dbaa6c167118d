// The scenarios' fixture: one lab (lab/lab.h) per test suite, brought up on
// first use, and the client-side tools the scenarios observe the lab with.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lab/lab.h"
#include "lab/lab_image.h"

namespace lab_test {

using harness::RunResult;
using harness::Sandbox;

class LabScenario : public ::testing::Test {
protected:
    static void TearDownTestSuite() { lab_.reset(); }

    // The suite's lab, brought up on first use; the test fails when it cannot be.
    static const lab::Lab &lab() {
        if (!lab_) lab_ = std::make_unique<lab::Lab>();
        return *lab_;
    }
    static const Sandbox &sb() { return lab().sandbox(); }

    inline static std::unique_ptr<lab::Lab> lab_;
};

#define ASSERT_LAB_UP() ASSERT_TRUE(lab().ok()) << "the lab did not come up: " << lab().failure()

// HTTP GET from namespace ns; out is the body, status 0 on success. (The
// time limit is timeout's: Debian's busybox wget crashes on its own -T.)
inline RunResult http_get(const lab::Lab &l, const std::string &ns, const std::string &url, int seconds = 5) {
    return l.in(ns, {"timeout", std::to_string(seconds), "busybox", "wget", "-q", "-O", "-", url});
}

// The IPv4 address the DNS server at `server` gives for name ("" when none;
// then `answer` holds the whole exchange).
inline std::string resolve(const lab::Lab &l, const std::string &ns, const std::string &name,
                           const std::string &server, std::string *answer = nullptr) {
    RunResult r = l.in(ns, {"busybox", "nslookup", "-type=a", name, server});
    if (answer) *answer = r.out + r.err;
    const size_t at = r.out.find("Name:");
    if (at == std::string::npos) return "";
    const size_t addr = r.out.find("Address: ", at);
    if (addr == std::string::npos) return "";
    return r.out.substr(addr + 9, r.out.find('\n', addr) - addr - 9);
}

// Runs command as root on the router over SSH from namespace ns, with the
// lab's password.
inline RunResult ssh_login(const lab::Lab &l, const std::string &ns, const std::string &host,
                           const std::string &command) {
    return l.in(ns, {"env", std::string("DROPBEAR_PASSWORD=") + lab::ADMIN_PASSWORD, "timeout", "10", "dbclient",
                     "-y", "-y", "root@" + host, command});
}

// What a TCP server at host:port says first within 3 seconds ("" when the
// connection is refused, dropped or silent).
inline std::string greeting(const lab::Lab &l, const std::string &ns, const std::string &host, const std::string &port) {
    return l.in(ns, {"timeout", "3", "busybox", "nc", host, port}).out;
}

inline std::string joined_log(const Sandbox &sb) {
    std::string text;
    for (const std::string &line : sb.log_lines()) text += line + "\n";
    return text;
}

}  // namespace lab_test
