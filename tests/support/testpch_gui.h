// Precompiled once per build for the tests over the widgets.
#include "precompiled_gui.h"

#include <QtTest>

#include "testregistry.h"
