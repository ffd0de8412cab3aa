#include "brenvik/test_support/loopback_http.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brenvik::test_support {
namespace {

bool can_listen(std::uint16_t port, bool reuse) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  auto a = loopback(port);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
  ::close(fd);
  return ok;
}

// Tests run in parallel, each with servers on ports the system gives: a port one test means to find
// refused must be nobody else's server meanwhile.
TEST(FreePort, IsRefusedAndNoOtherServersWhileHeld) {
  FreePort held;
  EXPECT_EQ(raw_exchange(held.port(), get_request("/", "x")), std::nullopt);
  EXPECT_FALSE(can_listen(held.port(), false)) << "a server took the held port";
  // The system gives it to none of many servers started meanwhile.
  std::vector<std::unique_ptr<Listener>> servers;
  for (int i = 0; i < 200; ++i) {
    servers.push_back(std::make_unique<Listener>());
    ASSERT_NE(servers.back()->port(), held.port());
  }
  EXPECT_EQ(raw_exchange(held.port(), get_request("/", "x")), std::nullopt);
}

TEST(FreePort, TheCodeUnderTestMayListenThereAndItIsFreedWithTheObject) {
  std::uint16_t port;
  {
    FreePort held;
    port = held.port();
    EXPECT_TRUE(can_listen(port, true)) << "a server that reuses addresses, as the sign-in server does";
  }
  EXPECT_TRUE(can_listen(port, false));
}

}  // namespace
}  // namespace brenvik::test_support
