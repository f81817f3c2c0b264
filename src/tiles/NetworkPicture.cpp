/*
 * Builds the network picture in two stages. MakeNetworkData turns a bearing set into shared lines
 * and intersections once. MakeNetworkLayers turns that data and an operator's choice into a
 * bearing layer and, when chosen, a density layer. NetworkFilter translates the choice into a
 * layer filter, using FrequencyBandOf to sort each frequency text of the set into a band.
 * TNetworkLayers::Key mixes both layers' keys, so a new choice yields a new key.
 */
#include "tiles/NetworkPicture.h"

#include <QRegularExpression>
#include <algorithm>

TNetworkData MakeNetworkData(std::shared_ptr<const TBearingSet> ABearings, double ALengthMetres,
                             size_t AMaxIntersections) {
    TNetworkData data;
    // Lines and intersections are built from ABearings before it is moved into the data, so this
    // order must stay.
    data.Lines = std::make_shared<const TBearingLines>(*ABearings, ALengthMetres);
    data.Intersections = std::make_shared<const TIntersectionSet>(ABearings, AMaxIntersections);
    data.Bearings = std::move(ABearings);
    return data;
}

TFrequencyBand FrequencyBandOf(const QString& AFrequency) {
    static const QRegularExpression number(
        QStringLiteral("(\\d+(?:[.,]\\d+)?)\\s*(кгц|khz|мгц|mhz|ггц|ghz)?"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the first number in the text counts, and with no unit it is read as MHz. For example,
    // "7100 kHz" gives 7.1 MHz, which is Hf, and "145,5 МГц" gives 145.5 MHz, which is Vhf.
    const QRegularExpressionMatch match = number.match(AFrequency);
    if (!match.hasMatch())
        return TFrequencyBand::Unknown;
    double megahertz = match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    const QString unit = match.captured(2).toLower();
    if (unit == QStringLiteral("кгц") || unit == QStringLiteral("khz"))
        megahertz /= 1000;
    else if (unit == QStringLiteral("ггц") || unit == QStringLiteral("ghz"))
        megahertz *= 1000;
    if (megahertz < 30)
        return TFrequencyBand::Hf;
    return megahertz < 300 ? TFrequencyBand::Vhf : TFrequencyBand::Uhf;
}

TLayerFilter NetworkFilter(const TBearingSet& ASet, const TNetworkChoice& AChoice) {
    TLayerFilter filter;
    if (std::find(AChoice.Stations.begin(), AChoice.Stations.end(), false) !=
        AChoice.Stations.end())
        filter.Stations = AChoice.Stations;
    if (std::find(AChoice.Bands.begin(), AChoice.Bands.end(), false) != AChoice.Bands.end()) {
        filter.Frequencies.reserve(ASet.Frequencies().size());
        for (const QString& frequency : ASet.Frequencies())
            filter.Frequencies.push_back(AChoice.Bands[size_t(FrequencyBandOf(frequency))]);
    }
    filter.TimeOfDay = AChoice.TimeOfDay;
    filter.Window = AChoice.Window;
    if (AChoice.Window)
        filter.FadeFloor = AChoice.FadeFloor;
    return filter;
}

quint64 TNetworkLayers::Key() const noexcept {
    quint64 hash = HashMix(HashSeed, Bearings ? Bearings->Key() : 0);
    return HashMix(hash, Density ? Density->Key() : 0);
}

TNetworkLayers MakeNetworkLayers(const TNetworkData& AData, const TNetworkChoice& AChoice,
                                 const TBearingStyle& AStyle) {
    TNetworkLayers layers;
    if (!AData.Bearings)
        return layers;
    const TLayerFilter filter = NetworkFilter(*AData.Bearings, AChoice);
    layers.Bearings =
        std::make_shared<const TBearingLayer>(AData.Bearings, AData.Lines, filter, AStyle);
    if (AChoice.Density)
        layers.Density = std::make_shared<const TDensityLayer>(AData.Intersections, filter);
    return layers;
}
