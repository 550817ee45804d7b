// The single-instance claim on Windows: the first claim of a name holds it, a later one finds
// it, a mutex held with other rights counts as a running instance, and a name taken by
// another kind of object is an error rather than a silent end.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/shell_host.hpp"

namespace vorla::platform {
namespace {

std::string unique_base(const char* what) {
  return std::string("VorlaMacroTest.") + what + "." + std::to_string(GetCurrentProcessId()) +
         "." + std::to_string(GetTickCount64());
}

std::wstring local_name(const std::string& base) {
  return L"Local\\" + std::wstring(base.begin(), base.end());
}

TEST(SingleInstance, FirstClaimHoldsTheNameAndALaterOneFindsIt) {
  const std::string base = unique_base("claim");
  const auto first = claim_single_instance(base);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, InstanceClaim::First);
  const auto second = claim_single_instance(base);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, InstanceClaim::AlreadyRunning);
  // The first claim's mutex is still held: a third start is turned away too.
  EXPECT_EQ(*claim_single_instance(base), InstanceClaim::AlreadyRunning);
}

TEST(SingleInstance, MutexHeldWithOtherRightsCountsAsRunning) {
  const std::string base = unique_base("denied");
  // A mutex whose access list grants nobody anything, as one made by an instance at another
  // integrity level looks to this process.
  SECURITY_DESCRIPTOR descriptor;
  ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
  ACL acl;
  ASSERT_TRUE(InitializeAcl(&acl, sizeof acl, ACL_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &acl, FALSE));
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
  HANDLE held = CreateMutexW(&attributes, FALSE, local_name(base).c_str());
  ASSERT_NE(held, nullptr);

  HANDLE probe = CreateMutexW(nullptr, FALSE, local_name(base).c_str());
  const DWORD probe_error = GetLastError();
  if (probe != nullptr) CloseHandle(probe);

  const auto claim = claim_single_instance(base);
  ASSERT_TRUE(claim) << claim.error();
  EXPECT_EQ(*claim, InstanceClaim::AlreadyRunning);
  CloseHandle(held);
  if (probe_error != ERROR_ACCESS_DENIED) {
    GTEST_SKIP() << "this system does not refuse the access (error " << probe_error << ")";
  }
}

TEST(SingleInstance, NameTakenByAnotherKindOfObjectIsAnError) {
  const std::string base = unique_base("event");
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, local_name(base).c_str());
  ASSERT_NE(event, nullptr);
  const auto claim = claim_single_instance(base);
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error(), "Could not check for another running instance: Windows error 6");
  CloseHandle(event);
}

}  // namespace
}  // namespace vorla::platform
