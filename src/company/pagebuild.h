#pragma once

// When a company page builds its widgets: at once, or on its first show. A window that opens
// on another tab builds them only if the user goes there; the page's data work (the number's
// template, following the datasets) is done at creation either way.
enum class PageBuild {
    Now,
    OnFirstShow,
};
