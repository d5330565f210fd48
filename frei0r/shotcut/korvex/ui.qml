import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import Shotcut.Controls 1.0 as Shotcut

Shotcut.KeyframableFilter {
    // The plug-in takes each parameter as a position from 0 to 1, the value
    // over the module's maximum; these sliders show the module's own values
    // and bounds.
    property var params: ['0', '1', '2']
    property var minimums: [1, 1, 0]
    property var maximums: [500, 20, 500]
    property var defaults: [25, 10, 50]

    function positionOf(index, value) {
        return value / maximums[index];
    }

    // The plug-in rounds to the nearest setting within the bounds, and so does
    // the panel, so that a slider shows the value in use whatever a project
    // holds.
    function valueAt(index, position) {
        var value = Math.round(position * maximums[index]);
        return Math.min(Math.max(value, minimums[index]), maximums[index]);
    }

    function setControls() {
        var position = getPosition();
        blockUpdate = true;
        amountSlider.value = valueAt(0, filter.getDouble(params[0], position));
        rangeSlider.value = valueAt(1, filter.getDouble(params[1], position));
        thresholdSlider.value = valueAt(2, filter.getDouble(params[2], position));
        var simple = filter.animateIn <= 0 && filter.animateOut <= 0;
        amountKeyframesButton.checked = simple && filter.keyframeCount(params[0]) > 0;
        rangeKeyframesButton.checked = simple && filter.keyframeCount(params[1]) > 0;
        thresholdKeyframesButton.checked = simple && filter.keyframeCount(params[2]) > 0;
        blockUpdate = false;
        enableControls(isSimpleKeyframesActive());
    }

    function enableControls(enabled) {
        amountSlider.enabled = rangeSlider.enabled = thresholdSlider.enabled = enabled;
    }

    function updateSimpleKeyframes() {
        setControls();
        updateFilter(params[0], positionOf(0, amountSlider.value), amountKeyframesButton, null);
        updateFilter(params[1], positionOf(1, rangeSlider.value), rangeKeyframesButton, null);
        updateFilter(params[2], positionOf(2, thresholdSlider.value), thresholdKeyframesButton, null);
    }

    keyframableParameters: params
    startValues: [positionOf(0, defaults[0]), positionOf(1, defaults[1]), positionOf(2, defaults[2])]
    middleValues: [positionOf(0, defaults[0]), positionOf(1, defaults[1]), positionOf(2, defaults[2])]
    endValues: [positionOf(0, defaults[0]), positionOf(1, defaults[1]), positionOf(2, defaults[2])]
    width: 350
    height: 150
    Component.onCompleted: {
        if (filter.isNew) {
            for (var i = 0; i < params.length; i++)
                filter.set(params[i], positionOf(i, defaults[i]));
            filter.savePreset(preset.parameters);
        }
        setControls();
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: 8
        columns: 4

        Label {
            text: qsTr('Preset')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.Preset {
            id: preset

            parameters: params
            Layout.columnSpan: 3
            onBeforePresetLoaded: {
                for (var i = 0; i < params.length; i++)
                    filter.resetProperty(params[i]);
            }
            onPresetSelected: {
                setControls();
                initializeSimpleKeyframes();
            }
        }

        Label {
            text: qsTr('Amount')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: amountSlider

            minimumValue: minimums[0]
            maximumValue: maximums[0]
            suffix: ' %'
            onValueChanged: updateFilter(params[0], positionOf(0, value), amountKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: amountSlider.value = defaults[0]
        }

        Shotcut.KeyframesButton {
            id: amountKeyframesButton

            onToggled: {
                enableControls(true);
                toggleKeyframes(checked, params[0], positionOf(0, amountSlider.value));
            }
        }

        Label {
            text: qsTr('Range')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: rangeSlider

            minimumValue: minimums[1]
            maximumValue: maximums[1]
            suffix: ' px'
            onValueChanged: updateFilter(params[1], positionOf(1, value), rangeKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: rangeSlider.value = defaults[1]
        }

        Shotcut.KeyframesButton {
            id: rangeKeyframesButton

            onToggled: {
                enableControls(true);
                toggleKeyframes(checked, params[1], positionOf(1, rangeSlider.value));
            }
        }

        Label {
            text: qsTr('Threshold')
            Layout.alignment: Qt.AlignRight
        }

        Shotcut.SliderSpinner {
            id: thresholdSlider

            minimumValue: minimums[2]
            maximumValue: maximums[2]
            onValueChanged: updateFilter(params[2], positionOf(2, value), thresholdKeyframesButton, getPosition())
        }

        Shotcut.UndoButton {
            onClicked: thresholdSlider.value = defaults[2]
        }

        Shotcut.KeyframesButton {
            id: thresholdKeyframesButton

            onToggled: {
                enableControls(true);
                toggleKeyframes(checked, params[2], positionOf(2, thresholdSlider.value));
            }
        }

        Item {
            Layout.fillHeight: true
        }

    }

    Connections {
        function onChanged() {
            setControls();
        }

        function onInChanged() {
            updateSimpleKeyframes();
        }

        function onOutChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateInChanged() {
            updateSimpleKeyframes();
        }

        function onAnimateOutChanged() {
            updateSimpleKeyframes();
        }

        function onPropertyChanged(name) {
            setControls();
        }

        target: filter
    }

    Connections {
        function onPositionChanged() {
            setControls();
        }

        target: producer
    }

}
