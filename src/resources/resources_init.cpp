#include <QtGlobal>

// The form definitions live in an object library; code that needs them
// before any form loads (tests, the module's start) calls this once.
void korvaInitFormResources()
{
#ifdef KORVA_HAVE_FORM_RESOURCES
    Q_INIT_RESOURCE(korva_forms);
#endif
}
