// File sharing served to a LAN client: the router shares a folder standing
// for a mounted disc with its generated smb.conf and proftpd files and
// Debian's smbd and proftpd; the laptop (lan1), through the switch to br0,
// uses smbclient and curl. Read-only shares refuse writes, a read-write
// share takes them onto the disc, wrong passwords are refused, the guest
// share needs none; the WAN side reaches none of the servers. Stopped, both
// rows leave no daemon and no bind mount behind.
#include <string>

#include "lab/lab_sharing.h"
#include "tests/lab/lab_fixture.h"

namespace {

using namespace lab_test;

constexpr const char *LAPTOP = "lan1";

class LabSharing : public LabScenario {
protected:
    void SetUp() override {
        ASSERT_LAB_UP();
        ASSERT_EQ(lab::make_share_disc(sb()), "");
        started_ = true;
        ASSERT_EQ(lab::start_sharing(sb()), "");
    }

    // Stopped, nothing of the servers is left; the disc goes away.
    void TearDown() override {
        if (!started_) return;
        EXPECT_EQ(lab::stop_sharing(sb()), "");
        std::string left;
        EXPECT_TRUE(Sandbox::wait_until([&] { return (left = lab::sharing_leftovers(sb())).empty(); }))
            << "left after the stop:\n" << left;
        EXPECT_EQ(lab::remove_share_disc(sb()), "");
    }

    static std::string disc_file(const std::string &relative) {
        return sb().read(std::string(lab::SHARE_DISC) + "/" + relative).value_or("(none)");
    }
    static RunResult smb(const std::string &share, const std::string &credentials, const std::string &command) {
        return lab::smb_client(sb(), LAPTOP, share, credentials, command);
    }
    static RunResult ftp(const std::string &login, const std::string &path, bool upload = false) {
        return lab::ftp_client(sb(), LAPTOP, login, path, upload);
    }
    static std::string put(const std::string &name) { return std::string("put ") + lab::UPLOAD_FILE + " " + name; }

    bool started_ = false;
};

TEST_F(LabSharing, SmbSharesServeTheLaptopAsConfigured) {
    RunResult ro = smb(lab::READ_ONLY_SHARE, "alice%alice-pw", put("new.txt"));
    EXPECT_NE(ro.out.find("NT_STATUS_ACCESS_DENIED"), std::string::npos) << ro.out << ro.err;
    EXPECT_FALSE(sb().exists(std::string(lab::SHARE_DISC) + "/music/new.txt"));
    RunResult listed = smb(lab::READ_ONLY_SHARE, "bob%bob-pw", "ls");
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
    EXPECT_NE(listed.out.find("song.txt"), std::string::npos) << listed.out;

    RunResult rw = smb(lab::READ_WRITE_SHARE, "alice%alice-pw", put("from-alice.txt"));
    EXPECT_EQ(rw.status, 0) << rw.out << rw.err;
    EXPECT_EQ(disc_file("drop/from-alice.txt"), lab::UPLOAD_TEXT);

    struct Refused {
        const char *share, *credentials, *status;
    };
    const Refused refused[] = {
        {lab::READ_WRITE_SHARE, "alice%wrong-pw", "NT_STATUS_LOGON_FAILURE"},
        {lab::READ_WRITE_SHARE, "bob%bob-pw", "NT_STATUS_ACCESS_DENIED"},  // not one of its users
        {lab::READ_WRITE_SHARE, "", "NT_STATUS_ACCESS_DENIED"},            // no guests there
    };
    for (const Refused &c : refused) {
        RunResult r = smb(c.share, c.credentials, "ls");
        EXPECT_NE(r.status, 0) << c.credentials << ": " << r.out;
        EXPECT_NE((r.out + r.err).find(c.status), std::string::npos) << c.credentials << ": " << r.out << r.err;
    }

    RunResult guest = smb(lab::GUEST_SHARE, "", put("from-guest.txt"));
    EXPECT_EQ(guest.status, 0) << guest.out << guest.err;
    EXPECT_EQ(disc_file("public/from-guest.txt"), lab::UPLOAD_TEXT);
}

TEST_F(LabSharing, FtpUsersLogInAndWriteOnlyInTheReadWriteShare) {
    RunResult top = ftp("alice:alice-pw", "");
    ASSERT_EQ(top.status, 0) << top.out << top.err;
    for (const char *share : {lab::READ_ONLY_SHARE, lab::READ_WRITE_SHARE})
        EXPECT_NE(top.out.find(share), std::string::npos) << top.out;

    RunResult stored = ftp("alice:alice-pw", std::string(lab::READ_WRITE_SHARE) + "/by-ftp.txt", true);
    EXPECT_EQ(stored.status, 0) << stored.out << stored.err;
    EXPECT_EQ(disc_file("drop/by-ftp.txt"), lab::UPLOAD_TEXT);
    // Stored as the shared FTP account, not as root.
    EXPECT_EQ(sb().sh(std::string("stat -c %u:%g ") + lab::SHARE_DISC + "/drop/by-ftp.txt").out, "990:990\n");

    struct Refused {
        const char *login;
        std::string path;
        bool upload;
        int status;
    };
    const Refused refused[] = {
        {"alice:wrong-pw", "", false, 67},
        {"alice:alice-pw", std::string(lab::READ_ONLY_SHARE) + "/by-ftp.txt", true, 25},
        {"alice:alice-pw", "top.txt", true, 25},
        {"bob:bob-pw", std::string(lab::READ_WRITE_SHARE) + "/", false, 9},  // not bound for bob
    };
    for (const Refused &c : refused) {
        RunResult r = ftp(c.login, c.path, c.upload);
        EXPECT_EQ(r.status, c.status) << c.login << " " << c.path << ": " << r.out << r.err;
    }
    EXPECT_FALSE(sb().exists(std::string(lab::SHARE_DISC) + "/music/by-ftp.txt"));
}

// The firewall as built accepts every new connection from br0 and drops the
// WAN's: the laptop reaches 139, 445 and 21, the ISP reaches none of them on
// the router's WAN address, nor FTP at its WAN link-local address.
TEST_F(LabSharing, OnlyTheLanReachesTheSharingPorts) {
    const std::string wan_ip = lab().setting("wan_ipaddr");
    for (int port : lab::SHARING_PORTS) {
        EXPECT_TRUE(lab::tcp_connects(sb(), LAPTOP, lab::ROUTER_LAN_IP, port)) << port << "\n" << lab().report();
        EXPECT_FALSE(lab::tcp_connects(sb(), lab::ISP_NS, wan_ip, port)) << port << "\n" << lab().report();
    }
    // Over IPv6 the same: the laptop reaches the FTP server at the router's
    // link-local address on the LAN, a neighbour on the WAN link does not.
    const std::string lan_ll = lab::router_link_local(sb(), lab::LAN_BRIDGE),
                      wan_ll = lab::router_link_local(sb(), lab::WAN_PORT);
    ASSERT_FALSE(lan_ll.empty());
    ASSERT_FALSE(wan_ll.empty());
    EXPECT_TRUE(lab::tcp_connects(sb(), LAPTOP, lan_ll + "%eth0", 21)) << lan_ll << "\n" << lab().report();
    EXPECT_FALSE(lab::tcp_connects(sb(), lab::ISP_NS, wan_ll + "%" + lab::ISP_PORT, 21))
        << wan_ll << "\n" << sb().sh("ip6tables -S INPUT").out;

    const std::string report = lab().report();
    EXPECT_NE(report.find("sharing   SMB on (smbd "), std::string::npos) << report;
    EXPECT_NE(report.find("FTP on (proftpd "), std::string::npos) << report;
    EXPECT_NE(report.find(", 3 folders bound; shares Music ro /mnt/disc/music, Drop rw /mnt/disc/drop, Public rw guest "
                          "/mnt/disc/public\n"),
              std::string::npos)
        << report;
}

}  // namespace
