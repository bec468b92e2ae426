#pragma once

// Registers every service's interfaces and types with the SOAP runtime, in
// load order (the generated service table); a service already registered is
// left alone (each keeps its own initialization counter). Called once at load.
void korva_register_services();

// Steps every service's counter back, in reverse load order; a service whose
// counter reaches zero has its registrations discarded by the runtime, which
// outlives this library. Called at unload.
void korva_unregister_services();
