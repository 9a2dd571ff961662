// The Qt headers that nearly every source of the data layer parses, precompiled once per build.
// Nothing here is needed for correctness: every source still includes what it uses.
#include <QtCore/QtCore>
