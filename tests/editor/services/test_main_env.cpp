// The editor layers, started once for the services tests.
#include "services_fixture.h"

namespace {

::testing::Environment* const started = ::testing::AddGlobalTestEnvironment(new services_test::EditorStarted);

}  // namespace
