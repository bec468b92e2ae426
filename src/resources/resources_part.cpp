// placeholder so the part has a source until it gets real ones
