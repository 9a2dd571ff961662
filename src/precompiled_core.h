// The Qt headers that nearly every source of the core parses, precompiled once per build.
// Nothing here is needed for correctness: every source still includes what it uses.
#include <QtCore/QtCore>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPageLayout>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
