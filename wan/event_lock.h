// The WAN event lock "/tmp/.wan_lock": one WAN event at a time. Lease and link
// event handlers, start_wan and stop_wan hold it from learning the event
// through configuring to the completion, so overlapping events (a restart
// while the old client's script runs, the IPTV client, the web interface)
// end with the whole of the last one in force, never a mix of two.
//
// The kernel releases the lock when its holder exits. A waiter waits at most
// 30 seconds for one holder (a queue of events is served in turn), then goes
// on without it (logged), so one hung completion cannot stop every later event.
#pragma once

namespace wan {

// Held for the life of the object; nested holdings in one process are one.
struct WanEventTurn {
    WanEventTurn();
    ~WanEventTurn();
    WanEventTurn(const WanEventTurn &) = delete;
    WanEventTurn &operator=(const WanEventTurn &) = delete;
};

// Lets other events run while this one waits for one of them (a tunnel start
// waiting for the lease the DHCP client's event brings); the lock is taken
// again when the object ends.
struct WanEventPause {
    WanEventPause();
    ~WanEventPause();
    WanEventPause(const WanEventPause &) = delete;
    WanEventPause &operator=(const WanEventPause &) = delete;

private:
    int depth_;
};

}  // namespace wan
