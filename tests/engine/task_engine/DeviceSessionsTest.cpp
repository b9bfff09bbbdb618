// Device sessions: the address of the first usable channel (the tunnel's
// mapped port for a tunnel channel), and what new connection information
// keeps or resets.

#include <gtest/gtest.h>

#include "engine/DeviceSessions.h"

namespace {

Json::Value info(const std::string& lan) {
    Json::Value v;
    v["lanIp"] = lan;
    v["ip"] = "10.0.0.9";
    v["port"] = "8080";
    return v;
}

TEST(DeviceSessionsTest, AddressComesFromTheFirstUsableChannel) {
    DeviceSessions s;
    std::string host;
    int port = 0;
    EXPECT_FALSE(s.deviceAddress("vkh1", host, port));  // no record
    s.storeConnectionInfo("vkh1", info("192.168.1.5"), false);
    EXPECT_FALSE(s.deviceAddress("vkh1", host, port));  // nothing usable yet

    P2pConnection m;
    m.faccId = "vkh1";
    m.host = "127.0.0.1";
    m.localPort = 40001;
    EXPECT_TRUE(s.addTunnelMapping(m));
    EXPECT_FALSE(s.addTunnelMapping(m));  // one mapping per device
    s.setChannelUsable("vkh1", CHANNEL_P2P_80, true);
    ASSERT_TRUE(s.deviceAddress("vkh1", host, port));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 40001);
    s.setChannelUsable("vkh1", CHANNEL_WAN, true);
    ASSERT_TRUE(s.deviceAddress("vkh1", host, port));
    EXPECT_EQ(host, "10.0.0.9");
    EXPECT_EQ(port, 8080);

    EXPECT_FALSE(s.connected("vkh1"));  // usable, but no token
    Json::Value token;
    token["access_token"] = "t";
    s.storeToken("vkh1", token);
    EXPECT_TRUE(s.connected("vkh1"));
    EXPECT_EQ(s.tokenGeneration("vkh1"), 1u);
    s.clear();
    EXPECT_FALSE(s.connected("vkh1"));
    EXPECT_TRUE(s.tunnelMappings().empty());
    EXPECT_EQ(s.tokenGeneration("vkh1"), 0u);
}

TEST(DeviceSessionsTest, NewConnectionInfoKeepsOrResetsTheRecord) {
    DeviceSessions s;
    EXPECT_FALSE(s.storeConnectionInfo("vkh1", info("192.168.1.5"), false).announceConnecting);  // new record
    for (int c = CHANNEL_FIRST; c <= CHANNEL_LAST; ++c) s.setChannelTried("vkh1", c, true);
    EXPECT_TRUE(s.allChannelsTried("vkh1"));

    // Known, not connected: every channel untried again, "connecting" told.
    auto again = s.storeConnectionInfo("vkh1", info("192.168.1.5"), false);
    EXPECT_TRUE(again.announceConnecting);
    EXPECT_FALSE(s.allChannelsTried("vkh1"));

    // Connected over the tunnel: the tunnel is kept.
    s.setChannelUsable("vkh1", CHANNEL_P2P_81, true);
    auto kept = s.storeConnectionInfo("vkh1", info("192.168.1.5"), true);
    EXPECT_TRUE(kept.tunnelUsable);
    EXPECT_FALSE(kept.announceConnecting);

    // Another LAN address: a fresh record, nothing usable.
    auto moved = s.storeConnectionInfo("vkh1", info("192.168.7.7"), true);
    EXPECT_FALSE(moved.tunnelUsable);
    DeviceConnection rec;
    ASSERT_TRUE(s.get("vkh1", rec));
    EXPECT_FALSE(rec.usable[CHANNEL_P2P_81]);
    EXPECT_EQ(rec.connectionInfo["lanIp"].asString(), "192.168.7.7");
}

}  // namespace
