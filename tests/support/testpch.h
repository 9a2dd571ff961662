// Precompiled once per build for the tests over the core.
#include "precompiled_core.h"

#include <QtTest>

#include "testregistry.h"
