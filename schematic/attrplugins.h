// What the waveform editor, the characteristic curves and the LED colour
// table add to the Attribute dialog: its waveform pages for SPICE sources,
// the curve list and plot window, the "LED Color" button and the presets'
// "Save Settings". The composition root installs it with
// InstallAttributeDialogPlugins.
#pragma once

class AttributeDialogExtensions;

AttributeDialogExtensions& SourceCurveAndLedExtensions();
