// placeholder so the layer has a source until it gets real ones
