#include "../fills/fills_fixture.h"
