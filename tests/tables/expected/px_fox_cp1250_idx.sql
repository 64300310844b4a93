CREATE TABLE `fx_px_fox_cp1250_idx` (
  `KOD` bigint(20) DEFAULT NULL,
  `NAZEV` varchar(24) DEFAULT NULL,
  `CENA` decimal(9,2) DEFAULT NULL,
  `DATUM` date DEFAULT NULL,
  `SKLADEM` tinyint(1) DEFAULT NULL,
  `POPIS` longtext DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci
