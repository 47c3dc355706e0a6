// Namespace URIs of the XMP vocabularies that the metadata checks name.
// XMP namespaces are matched by URI; the sources of these URIs are listed in
// data/xmp/README.md (and data/xmp/namespaces.tsv, which a test compares).
#pragma once

#include <string_view>

namespace tessora::metadata::ns {

inline constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr std::string_view kXml = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kX = "adobe:ns:meta/";
inline constexpr std::string_view kIx = "http://ns.adobe.com/iX/1.0/";

inline constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
// Written by old XMP producers; read as kDc wherever a property's namespace is taken.
inline constexpr std::string_view kDcOld = "http://purl.org/dc/1.1/";
inline constexpr std::string_view kXmp = "http://ns.adobe.com/xap/1.0/";
inline constexpr std::string_view kXmpMM = "http://ns.adobe.com/xap/1.0/mm/";
inline constexpr std::string_view kXmpRights = "http://ns.adobe.com/xap/1.0/rights/";
inline constexpr std::string_view kXmpBJ = "http://ns.adobe.com/xap/1.0/bj/";
inline constexpr std::string_view kXmpTPg = "http://ns.adobe.com/xap/1.0/t/pg/";
inline constexpr std::string_view kXmpDM = "http://ns.adobe.com/xmp/1.0/DynamicMedia/";
inline constexpr std::string_view kXapG = "http://ns.adobe.com/xap/1.0/g/";
inline constexpr std::string_view kXapGImg = "http://ns.adobe.com/xap/1.0/g/img/";
inline constexpr std::string_view kStJob = "http://ns.adobe.com/xap/1.0/sType/Job#";
inline constexpr std::string_view kStFnt = "http://ns.adobe.com/xap/1.0/sType/Font#";
inline constexpr std::string_view kStVer = "http://ns.adobe.com/xap/1.0/sType/Version#";
inline constexpr std::string_view kStDim = "http://ns.adobe.com/xap/1.0/sType/Dimensions#";
inline constexpr std::string_view kStRef = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";
inline constexpr std::string_view kStEvt = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
inline constexpr std::string_view kPdf = "http://ns.adobe.com/pdf/1.3/";
inline constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
inline constexpr std::string_view kTiff = "http://ns.adobe.com/tiff/1.0/";
inline constexpr std::string_view kExif = "http://ns.adobe.com/exif/1.0/";
inline constexpr std::string_view kAux = "http://ns.adobe.com/exif/1.0/aux/";
inline constexpr std::string_view kCrs = "http://ns.adobe.com/camera-raw-settings/1.0/";

inline constexpr std::string_view kPdfaId = "http://www.aiim.org/pdfa/ns/id/";
inline constexpr std::string_view kPdfaExtension = "http://www.aiim.org/pdfa/ns/extension/";
inline constexpr std::string_view kPdfaSchema = "http://www.aiim.org/pdfa/ns/schema#";
inline constexpr std::string_view kPdfaProperty = "http://www.aiim.org/pdfa/ns/property#";
inline constexpr std::string_view kPdfaType = "http://www.aiim.org/pdfa/ns/type#";
inline constexpr std::string_view kPdfaField = "http://www.aiim.org/pdfa/ns/field#";
inline constexpr std::string_view kPdfuaId = "http://www.aiim.org/pdfua/ns/id/";

// The namespace a property counts under: the older Dublin Core URI reads as the current one.
constexpr std::string_view canonical(std::string_view uri) { return uri == kDcOld ? kDc : uri; }

}  // namespace tessora::metadata::ns
